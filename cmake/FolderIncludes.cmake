# Every header of the project is included as "folder/Header.h". A library puts on its public
# include path a folder of its own that holds one link, named as its headers are included, to its
# own source folder, and nothing else: a target sees the headers of the libraries it links and
# no others, so an include against the layering fails to compile instead of only failing to link.
#
# doziza_include_as(<target> <PUBLIC|PRIVATE|INTERFACE> <name> [<folder>]) makes the headers of
# <folder> (by default the current source folder) visible to <target> and, PUBLIC or INTERFACE, to
# what links it, as "<name>/Header.h".
function(doziza_include_as target scope name)
  set(folder ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 3)
    set(folder ${ARGV3})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${name} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()
