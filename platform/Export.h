#pragma once
// Marks the classes and functions that form the public interface of the
// class family. When the family is built as a shared library, everything not
// marked stays internal to it.
#if defined(__GNUC__) || defined(__clang__)
#define ZYN_API __attribute__((visibility("default")))
#else
#define ZYN_API
#endif
