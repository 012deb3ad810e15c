// Sample programs for tests, demos and fuzzing seeds: filler bytes with a
// version header at the kind's place, or a legacy image whose check area
// gives a chosen checksum.
#pragma once

#include <cstdint>
#include <string>

#include "package/image_kind.h"
#include "platform/bytes.h"

namespace isp {

// Program bytes of the kind's length, filled from a simple generator of seed.
Bytes FillerImage(ImageKind kind, uint32_t seed);

// 64-byte headers with correct check bytes.  version is like "1.02";
// versionDate like "1.05 2008-11-20"; freeText fills bytes 18..49 of a
// type 3 header (cut or padded with blanks to 32 bytes).
Bytes HeaderType1(const std::string& version);
Bytes HeaderType2(const std::string& versionDate);
Bytes HeaderType3(uint8_t device, const std::string& versionDate,
                  const std::string& freeText = std::string());

// Puts a 64-byte header at the place the kind's identification reads it
// (for the legacy kinds: the 64 bytes before the check area).
void PlaceHeader(Bytes& image, ImageKind kind, const Bytes& header);

// Changes the last three bytes of a legacy image so that the check over its
// last 128 bytes gives checksum.
void ForceLegacyChecksum(Bytes& image, uint16_t checksum);

}  // namespace isp
