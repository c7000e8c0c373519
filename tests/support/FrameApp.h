#pragma once
// An application whose frames run test code: the tests that drive the real
// platform object's message loops hook each frame through OnFrame.
#include <functional>

#include "qv/core/Application.h"

namespace qvtest {

class FrameApp : public qv::core::CApplication
{
public:
    std::function<void(int frame)> OnFrame;
    int Frames = 0;

    void DoUpdate() override
    {
        ++Frames;
        if (OnFrame)
            OnFrame(Frames);
    }
};

} // namespace qvtest
