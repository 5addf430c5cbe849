# What a cross build for Windows needs from the build machine: the generators that produce the
# cabinet bank and the editor bitmaps run natively (a generator built for Windows would give a
# bank that differs in the last bits; the bank's digest, pinned in cabinets/CMakeLists.txt, is
# checked here as in a native build), the header-only libraries and fonts come from the build
# machine's folders, GoogleTest is built from its sources, and test programs run under Wine.

# Native generators. DOZIZA_HOST_TOOLS_DIR names a native build's program folder (build/bin) to
# reuse; without it a native sub-build makes just the two generators.
set(DOZIZA_HOST_TOOLS_DIR "" CACHE PATH "Folder holding native cabgen and doziza_editor_art")
set(_doziza_host_tools cabgen doziza_editor_art)
if(DOZIZA_HOST_TOOLS_DIR)
  foreach(tool IN LISTS _doziza_host_tools)
    if(NOT EXISTS ${DOZIZA_HOST_TOOLS_DIR}/${tool})
      message(FATAL_ERROR "${DOZIZA_HOST_TOOLS_DIR}/${tool} not found: build the native tools first")
    endif()
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${DOZIZA_HOST_TOOLS_DIR}/${tool})
  endforeach()
else()
  include(ExternalProject)
  set(_native_dir ${CMAKE_BINARY_DIR}/native-tools)
  ExternalProject_Add(doziza_native_tools
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DDOZIZA_BUILD_TESTS=OFF -DDOZIZA_BUILD_BENCH=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_native_dir} --target ${_doziza_host_tools}
    BUILD_BYPRODUCTS ${_native_dir}/bin/cabgen ${_native_dir}/bin/doziza_editor_art
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(tool IN LISTS _doziza_host_tools)
    add_executable(${tool} IMPORTED GLOBAL)
    set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${_native_dir}/bin/${tool})
    add_dependencies(${tool} doziza_native_tools)
  endforeach()
endif()

# Header-only libraries (stb, rapidxml) live in the build machine's include folder, which the
# cross compiler must not search as a whole: a folder of links to just those two is added.
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(pair "stb;stb/stb_image.h" "rapidxml;rapidxml/rapidxml.hpp")
  list(GET pair 0 name)
  list(GET pair 1 probe)
  find_path(DOZIZA_${name}_INCLUDE_DIR ${probe} NO_CMAKE_FIND_ROOT_PATH)
  if(NOT DOZIZA_${name}_INCLUDE_DIR)
    message(FATAL_ERROR "${probe} not found")
  endif()
  file(MAKE_DIRECTORY ${_host_headers})
  file(CREATE_LINK ${DOZIZA_${name}_INCLUDE_DIR}/${name} ${_host_headers}/${name} SYMBOLIC)
endforeach()
include_directories(SYSTEM ${_host_headers})

# GoogleTest from the sources Debian ships (libgtest-dev), built with the cross compiler.
if(DOZIZA_BUILD_TESTS)
  find_path(DOZIZA_GOOGLETEST_SOURCE_DIR googletest/CMakeLists.txt PATHS /usr/src/googletest
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT DOZIZA_GOOGLETEST_SOURCE_DIR)
    message(FATAL_ERROR "GoogleTest sources not found (Debian package libgtest-dev)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DOZIZA_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # The sources' own build defines GTest::gtest and GTest::gtest_main.
endif()

# Test programs run under Wine with a prefix inside the build tree.
set(DOZIZA_WINEPREFIX ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix of the test runs")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run.sh ${DOZIZA_WINEPREFIX})

# MinGW's <cmath> declares M_PI and friends only on request.
add_compile_definitions(_USE_MATH_DEFINES)
