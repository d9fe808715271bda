// Stamps of a phrase file's load on a timeline, for the load probe only:
// with QYM_LOAD_TIMELINE defined, each QYM_STAMP(what) records the steady
// clock and its thread (the probe defines the recorder); without it, the
// stamps are nothing.
#pragma once

#if defined(QYM_LOAD_TIMELINE)
namespace qym::timeline {
void Stamp(const char* what);
}
#define QYM_STAMP(what) ::qym::timeline::Stamp(what)
#else
#define QYM_STAMP(what) ((void)0)
#endif
