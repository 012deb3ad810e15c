/*
 * Turns plain programs into their stored forms and tells which program lengths are accepted. A
 * masked length goes behind its link, not before it, because the chain is read backwards.
 */
#include "package/package_writer.h"

#include <algorithm>

#include "config/settings.h"
#include "package/image_kind.h"
#include "package/package_scrambler.h"

namespace isp {

Bytes MaskedLength(uint32_t linkLength) {
    return Le32(linkLength ^ config::Settings().lengthMask);
}

Bytes BuildPackage(const std::vector<Bytes>& programs) {
    // Read from the end backwards, so the file holds the terminator first and
    // program 1 last.
    Bytes out = MaskedLength(0);
    for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
        const Bytes link = ScrambleProgram(*it);
        out += link;
        // The length counts the sum but not its own 4 bytes: a 32768-byte program gives 32772.
        out += MaskedLength(static_cast<uint32_t>(link.size()));
    }
    return out;
}

Bytes ResourceForm(const Bytes& program) {
    return ScrambleProgram(program);
}

bool IsProgramLength(std::size_t length) {
    // The range is tested before the cast: with a 64-bit size_t, a length of 4294967296 + 32768
    // would otherwise be cut to 32772.
    return length + 4 <= UINT32_MAX &&
           KindFromLinkLength(static_cast<uint32_t>(length + 4)) != ImageKind::None;
}

std::string ProgramLengthList() {
    std::vector<uint32_t> lengths;
    for (ImageKind k :
         {ImageKind::Kind32K, ImageKind::Kind64K, ImageKind::Kind28K, ImageKind::Kind56K,
          ImageKind::Kind120K, ImageKind::Kind25408, ImageKind::Kind137351, ImageKind::Kind512K})
        lengths.push_back(ProgramLength(k));
    std::sort(lengths.begin(), lengths.end());
    std::string text;
    for (uint32_t n : lengths) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

}  // namespace isp
