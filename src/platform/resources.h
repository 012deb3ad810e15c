// Data resources carried inside the program: the module update payload and
// the tool-bar icons.  Files are turned into C++ at build time by the CMake
// function isp_embed_resources (cmake/EmbedResources.cmake), whose generated
// code registers each file here under its name; tests register their own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/bytes.h"

namespace isp {

// Adds (or replaces) the resource `name`.  Names are compared without regard
// to case, so "Cellios" finds a resource registered as "CELLIOS".
void RegisterResource(const std::string& name, const unsigned char* data, std::size_t size);
void RegisterResource(const std::string& name, Bytes data);

// Removes the resource `name`, if present.
void UnregisterResource(const std::string& name);

// Copies the bytes of resource `name` into data; false (data emptied) when no
// resource of that name exists.
bool FindResource(const std::string& name, Bytes& data);

}  // namespace isp
