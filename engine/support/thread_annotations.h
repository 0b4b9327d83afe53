#pragma once
// Lock annotations for clang's -Wthread-safety analysis. They say which lock
// guards which data and which functions need or take a lock, so that the
// compiler can check it; with other compilers they expand to nothing and
// stay as documentation.

#if defined(__clang__)
#define LUMORA_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define LUMORA_THREAD_ANNOTATION(x)
#endif

#define LUMORA_CAPABILITY(name) LUMORA_THREAD_ANNOTATION(capability(name))
#define LUMORA_SCOPED_CAPABILITY LUMORA_THREAD_ANNOTATION(scoped_lockable)
#define LUMORA_GUARDED_BY(lock) LUMORA_THREAD_ANNOTATION(guarded_by(lock))
#define LUMORA_PT_GUARDED_BY(lock) LUMORA_THREAD_ANNOTATION(pt_guarded_by(lock))
#define LUMORA_ACQUIRED_AFTER(...) LUMORA_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define LUMORA_REQUIRES(...) LUMORA_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define LUMORA_ACQUIRE(...) LUMORA_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define LUMORA_RELEASE(...) LUMORA_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define LUMORA_TRY_ACQUIRE(...) LUMORA_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define LUMORA_EXCLUDES(...) LUMORA_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define LUMORA_NO_THREAD_SAFETY_ANALYSIS LUMORA_THREAD_ANNOTATION(no_thread_safety_analysis)
