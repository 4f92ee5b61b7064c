// The test side of the APO module double: records its calls in this process
// and tells it whether ZVAPOAPI_Initialize fails.
#pragma once

#include "tests/doubles/ApoDoubleHub.h"

#include <mutex>
#include <vector>

class CApoDoubleRecorder final : public IApoDoubleHub {
public:
    static CApoDoubleRecorder& Instance();

    HRESULT InitializeResult() override;
    void Record(const ApoDoubleCall& call) override;

    // Forgets the calls; initialisations succeed again.
    void Reset();
    // Every later ZVAPOAPI_Initialize returns `result` (S_OK: succeeds).
    void SetInitializeResult(HRESULT result);
    std::vector<ApoDoubleCall> Calls() const;

private:
    mutable std::mutex lock;
    std::vector<ApoDoubleCall> calls;
    HRESULT initializeResult = S_OK;
};
