#pragma once
// Takes every block the script pool has left, as states that hold the rest of
// it would, and gives them back when told to or when it goes: the states then
// get nothing more from the pool (the heap still lends where the engine may
// borrow).
#include "qv/lua/qvbind/Host.h"
#include "qv/lua/qvbind/impl/ScriptPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace qvtest {

class PoolLeftovers
{
public:
    PoolLeftovers() = default;
    ~PoolLeftovers() { GiveBack(); }
    PoolLeftovers(const PoolLeftovers&) = delete;
    PoolLeftovers& operator=(const PoolLeftovers&) = delete;

    /// Takes what the pool has left (again: what frees gave back meanwhile).
    void Take()
    {
        // The pool is set up with the first state: a test may come first.
        if (!qvbind::MyIsPoolInitialized())
        {
            ASSERT_EQ(0, qvbind::MyInitPool(qvbind::CHost::GetPoolSize()));
        }
        for (size_t block = size_t(1) << 20; block >= 16; block /= 2)
            while (void* p = qvbind::MyAlloc(block))
                m_Blocks.push_back(p);
    }
    void GiveBack()
    {
        for (void* p : m_Blocks)
            qvbind::MyFree(p);
        m_Blocks.clear();
    }

private:
    std::vector<void*> m_Blocks;
};

} // namespace qvtest
