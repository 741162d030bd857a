// A build progress that throws the cancel signal at its n-th position.
#pragma once

#include <string>

#include "engine/network/build/steps/BuildStep.h"

namespace buildtest {

class CancelAt final : public netbuild::CBuildProgress {
public:
    explicit CancelAt(int n) : m_left(n) {}
    void SetText(std::u16string) override {}
    void SetPosition(double) override {
        if (--m_left == 0) throw 119;
    }
    void Show(int) override {}

private:
    int m_left;
};

}  // namespace buildtest
