// The memory family of a program, decided by the stored length of its link.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace isp {

enum class ImageKind {
    None,  // no kind set: a load whose length was not recognised
    Kind32K,
    Kind64K,
    Kind28K,
    Kind56K,
    Kind120K,
    Kind25408,
    Kind137351,
    Kind512K,
};

constexpr uint32_t kProgramImageSize = 524288;

// The program length (stored link length minus the 4-byte sum) of a kind; 0 for None.
constexpr uint32_t ProgramLength(ImageKind kind) {
    switch (kind) {
        case ImageKind::Kind32K:
            return 32768;
        case ImageKind::Kind64K:
            return 65536;
        case ImageKind::Kind28K:
            return 28672;
        case ImageKind::Kind56K:
            return 57344;
        case ImageKind::Kind120K:
            return 122880;
        case ImageKind::Kind25408:
            return 25408;
        case ImageKind::Kind137351:
            return 137351;
        case ImageKind::Kind512K:
            return 524288;
        case ImageKind::None:
            break;
    }
    return 0;
}

// The kind whose stored link length is linkLength (program bytes + 4), or None.
constexpr ImageKind KindFromLinkLength(uint32_t linkLength) {
    for (ImageKind k :
         {ImageKind::Kind32K, ImageKind::Kind64K, ImageKind::Kind28K, ImageKind::Kind56K,
          ImageKind::Kind120K, ImageKind::Kind25408, ImageKind::Kind137351, ImageKind::Kind512K})
        if (ProgramLength(k) + 4 == linkLength) return k;
    return ImageKind::None;
}

// Where a choice is made by kind, "no kind" takes the choice of Kind32K.
constexpr ImageKind EffectiveKind(ImageKind kind) {
    return kind == ImageKind::None ? ImageKind::Kind32K : kind;
}

}  // namespace isp
