#include "platform/base_identity.h"

#include <iterator>

namespace isp {

namespace {

// The longest kind and target a record may hold, with their space.
constexpr std::size_t kMaxFields = 64;

const BaseName* Find(const BaseName* begin, const BaseName* end, const std::string& name) {
    for (const BaseName* n = begin; n != end; ++n)
        if (name == n->name) return n;
    return nullptr;
}

const BaseName* FindKind(const std::string& name) {
    return Find(std::begin(kBaseKinds), std::end(kBaseKinds), name);
}

const BaseName* FindTarget(const std::string& name) {
    return Find(std::begin(kBaseTargets), std::end(kBaseTargets), name);
}

// Digits and dots, as the project's version is written (or none at all).
bool IsVersion(const std::string& version) {
    return version.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

std::string BaseIdentityRecord(const std::string& kind, const std::string& target,
                               const std::string& version) {
    return ISP_BASE_RECORD_PREFIX + kind + " " + target + (version.empty() ? "" : " " + version);
}

std::optional<BaseIdentity> FindBaseIdentity(const Bytes& file) {
    static const std::string prefix = ISP_BASE_RECORD_PREFIX;
    // The prefix also appears alone wherever a program holds this code (the
    // reader itself): only a complete record with known names counts.
    for (std::size_t at = file.find(prefix); at != Bytes::npos; at = file.find(prefix, at + 1)) {
        const std::size_t start = at + prefix.size();
        const std::size_t end = file.find('\0', start);
        if (end == Bytes::npos || end - start > kMaxFields) continue;
        const std::string fields = file.substr(start, end - start);
        const std::size_t space = fields.find(' ');
        if (space == std::string::npos) continue;
        const std::size_t second = fields.find(' ', space + 1);
        BaseIdentity identity{fields.substr(0, space), fields.substr(space + 1, second - space - 1),
                              second == std::string::npos ? "" : fields.substr(second + 1)};
        if (FindKind(identity.kind) && FindTarget(identity.target) && IsVersion(identity.version))
            return identity;
    }
    return std::nullopt;
}

std::string DescribeBase(const BaseIdentity& identity) {
    const BaseName* kind = FindKind(identity.kind);
    const BaseName* target = FindTarget(identity.target);
    return std::string(kind ? kind->description : identity.kind.c_str()) + " for " +
           (target ? target->description : identity.target.c_str()) +
           (identity.version.empty() ? "" : ", version " + identity.version);
}

}  // namespace isp
