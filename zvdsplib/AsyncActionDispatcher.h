// Where asynchronous actions are posted: a dispatcher runs the work items it
// accepts, one at a time and in order, on a thread of its own.
#pragma once

#include "zvdsplib/RefCount.h"

#include <functional>
#include <utility>

class IAsyncActionDispatcher : public virtual IAddReleaseRef {
public:
    // True when the work item was accepted.
    virtual bool Dispatch(const std::function<void()>& work) = 0;
};

class CAsyncActionDispatcher : public CAddReleaseRef, public virtual IAsyncActionDispatcher {
public:
    using Poster = std::function<bool(const std::function<void()>&)>;

    CAsyncActionDispatcher() = default;
    explicit CAsyncActionDispatcher(Poster poster_) : poster(std::move(poster_)) {}

    // Refused while no posting function is installed (a dispatcher thread
    // that could not start has none).
    bool Dispatch(const std::function<void()>& work) override { return poster ? poster(work) : false; }

protected:
    Poster poster;
};
