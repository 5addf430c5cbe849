#pragma once
// The local file paths a drag and drop carries as a "text/uri-list" (RFC 2483): one URI per line,
// lines starting with '#' are comments; "file:" URIs name files, with or without an empty or
// "localhost" host part, and percent-encoded bytes. Other URIs are left out.
#include <string>
#include <vector>

namespace dgui {

std::vector<std::string> filesFromUriList(const std::string& uriList);

} // namespace dgui
