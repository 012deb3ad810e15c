#include "package/factory_marker.h"

#include "config/settings.h"
#include "platform/bytes.h"
#include "platform/environment.h"
#include "platform/file_access.h"

namespace isp {

std::string DefaultFactoryMarkerPath() {
    const auto value = platform::EnvironmentSetting(kMarkerFileVariable);
    return value && !value->empty() ? *value : kDefaultMarkerFile;
}

bool IsOverwriteArgument(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return false;
    const std::string word = UpperCopy(arguments[0]);
    return word == "OVERWRITE" || word == "RST";
}

bool MarkerFileQualifies(const std::string& path) {
    const Bytes& phrase = config::Settings().markerPhrase;
    // A regular file only, not reached through a link as its own name: the
    // marker decides whether a device's factory data is overwritten.
    const platform::FileReader in(path, platform::FileReader::Links::kRefuse);
    // A longer file never matches, and a huge one is never read.
    if (!in.IsOpen() || in.Size() != phrase.size()) return false;
    Bytes content(phrase.size(), '\0');
    return (content.empty() ||
            in.ReadAt(0, reinterpret_cast<uint8_t*>(&content[0]), content.size())) &&
           content == phrase;
}

}  // namespace isp
