#include "package/factory_marker.h"

#include <cstdlib>
#include <fstream>

#include "config/settings.h"
#include "platform/bytes.h"

namespace isp {

std::string DefaultFactoryMarkerPath() {
    const char* value = std::getenv(kMarkerFileVariable);
    return value != nullptr && *value != '\0' ? value : kDefaultMarkerFile;
}

bool IsOverwriteArgument(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return false;
    const std::string word = UpperCopy(arguments[0]);
    return word == "OVERWRITE" || word == "RST";
}

bool MarkerFileQualifies(const std::string& path) {
    const Bytes& phrase = config::Settings().markerPhrase;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Read one byte more than the phrase, so a longer file never matches and
    // a huge one is never read in full.
    Bytes content(phrase.size() + 1, '\0');
    in.read(&content[0], static_cast<std::streamsize>(content.size()));
    if (in.bad()) return false;
    content.resize(static_cast<std::size_t>(in.gcount()));
    return content == phrase;
}

}  // namespace isp
