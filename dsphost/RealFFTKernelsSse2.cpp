// The per-block steps of the real transforms on SSE2, the x86-64 baseline.
#include "dsphost/RealFFTPasses.h"

const RealFFTKernels kRealFFTKernelsSse2 = KernelsOf<FourLanes>();
