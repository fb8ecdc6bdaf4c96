// A tiny run-time library for the loader tests; built once more with another answer, to tell
// which of two files of the same name was loaded.
#ifndef KX_PROBE_ANSWER
#define KX_PROBE_ANSWER 42
#endif
extern "C" __attribute__((visibility("default"))) int kxProbeAnswer() { return KX_PROBE_ANSWER; }
