// The port list from the registry: a key of the test's own under
// HKEY_CURRENT_USER stands in for HARDWARE\DEVICEMAP\SERIALCOMM.
#include "win32/registry_ports.h"

#include <gtest/gtest.h>

#include <random>

#include "serial/port_names.h"

namespace isp::serial {
namespace {

class RegistryPortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random number keeps test runs at the same time out of each other's keys. The parent
        // is kept apart from the full key so that TearDown can remove both levels.
        parent_ = L"Software\\isp-test-" + std::to_wstring(std::random_device{}());
        key_ = parent_ + L"\\SERIALCOMM";
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, nullptr, 0, KEY_WRITE,
                                    nullptr, &handle_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed, and then there may be no handle
        // to close.
        if (handle_) ::RegCloseKey(handle_);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, parent_.c_str());
    }
    // A string value; withNul false stores it without its terminator, as
    // some drivers do.
    void Port(const wchar_t* value, const std::wstring& name, bool withNul = true) {
        // REG_SZ sizes are in bytes: "COM3" takes 10 with its terminator and 8 without.
        const DWORD bytes = static_cast<DWORD>((name.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
        ASSERT_EQ(::RegSetValueExW(handle_, value, 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(name.c_str()), bytes),
                  ERROR_SUCCESS);
    }

    std::wstring parent_, key_;
    HKEY handle_ = nullptr;
};

TEST_F(RegistryPortsTest, ValuesGiveTheSortedListAndItsCaptions) {
    Port(L"\\Device\\Serial9", L"COM10");
    Port(L"\\Device\\Serial2", L"COM3", false);
    Port(L"\\Device\\Serial0", L"COM1");
    const DWORD number = 7;  // not a string: skipped
    ::RegSetValueExW(handle_, L"Other", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                     sizeof number);
    // The names are sorted in a separate step, so the test does not rely on the order in which the
    // registry lists its values. COM10 has to come after COM3, where a plain text sort would put
    // it first.
    std::vector<std::string> names = RegistryPortNames(HKEY_CURRENT_USER, key_.c_str());
    SortPortNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM3", "COM10"}));
    // The mark stands before the last digit, which gives these three ports the different keys 1, 3
    // and 0; "COM&10" would share its key with COM1.
    EXPECT_EQ(AcceleratorCaptions(names), (std::vector<std::string>{"COM&1", "COM&3", "COM1&0"}));
}

TEST_F(RegistryPortsTest, NamesBeyondAsciiAndAMissingKey) {
    Port(L"\\Device\\VSP", L"VSP\u00e9");
    EXPECT_EQ(RegistryPortNames(HKEY_CURRENT_USER, key_.c_str()),
              std::vector<std::string>{"VSP\xc3\xa9"});
    // A key that does not exist gives an empty list, the same as a machine without ports.
    EXPECT_TRUE(RegistryPortNames(HKEY_CURRENT_USER, (parent_ + L"\\none").c_str()).empty());
}

}  // namespace
}  // namespace isp::serial
