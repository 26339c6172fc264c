// SPDX-FileCopyrightText: 2027 Korvel Sound
// SPDX-License-Identifier: ISC
#pragma once
// QUILLON_SAMPLE_LOOP marks a plain loop over samples: on x86-64 ELF builds it
// also gets an AVX2 version, chosen once at load time on processors that
// have it; the baseline build still runs on any x86-64.  Both round alike, so
// the results are identical.  ThreadSanitizer builds go without: the
// load-time selector would run before the sanitizer's runtime is ready.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLON_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUILLON_THREAD_SANITIZER 1
#endif
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(QUILLON_THREAD_SANITIZER)
#define QUILLON_SAMPLE_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define QUILLON_SAMPLE_LOOP
#endif
