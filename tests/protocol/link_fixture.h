// A link on virtual time to a scripted device, tracing off.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "protocol/isp_link.h"
#include "scripted_device.h"
#include "scripted_operator.h"

namespace isp::test {

inline Bytes Hex(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values) b += static_cast<char>(v);
    return b;
}

struct LinkFixture {
    ScriptedOperator op;
    ScriptedDevice device;
    LinkState state;
    LinkContext context;
    IspLink link{op, device, state, context, std::string()};

    explicit LinkFixture(ImageKind kind = ImageKind::Kind32K, uint8_t deviceCode = 1) {
        context.ImageKind = kind;
        context.DeviceCode = deviceCode;
    }

    // The device acknowledges every command with "+".
    void AcknowledgeAll() {
        device.responder = [](const ScriptedDevice::Exchange&) { return Bytes("+"); };
    }

    // Delivers every byte RecvByte hands out within calls calls.
    Bytes Receive(int calls) {
        Bytes got;
        for (int i = 0; i < calls; ++i) {
            uint8_t b = 0;
            if (link.RecvByte(b)) got += static_cast<char>(b);
        }
        return got;
    }
};

}  // namespace isp::test
