// The plug point of the main-frame navigation policy. The program supplies a
// static library defining this function; the web process extension is built
// with it (kestrel_add_web_extension) and asks it about every main-frame
// document load before the request is sent. It must be a pure function of
// the URL: the program's navigation handler, which runs in the UI process
// with its side effects, has to come to the same answer.
#pragma once

#include <cstddef>

extern "C" bool kestrel_navigation_goes_ahead(const char* url, size_t len);
