#include "platform/resources.h"

#include <map>

namespace isp {
namespace {

// Created on first use, so registrations made by static initialisers of other
// translation units always find it constructed.
std::map<std::string, Bytes>& Registry() {
    static std::map<std::string, Bytes> registry;
    return registry;
}

}  // namespace

void RegisterResource(const std::string& name, const unsigned char* data, std::size_t size) {
    RegisterResource(name, Bytes(reinterpret_cast<const char*>(data), size));
}

void RegisterResource(const std::string& name, Bytes data) {
    Registry()[UpperCopy(name)] = std::move(data);
}

void UnregisterResource(const std::string& name) {
    Registry().erase(UpperCopy(name));
}

bool FindResource(const std::string& name, Bytes& data) {
    auto it = Registry().find(UpperCopy(name));
    if (it == Registry().end()) {
        data.clear();
        return false;
    }
    data = it->second;
    return true;
}

}  // namespace isp
