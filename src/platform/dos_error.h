// DOS error numbers: what every platform call that can fail returns. A
// result nobody looks at is a compile error, so no failure is dropped by
// accident; a caller that has nothing to do about one says so with a cast to
// void and a reason.
#pragma once

namespace vorlix {

// The number converts to and from int, so that the code that stores, shows
// or exits with one keeps doing so.
class [[nodiscard]] DosError {
 public:
  constexpr DosError(int code = 0) : code_(code) {}  // NOLINT: a DOS error is its number
  constexpr operator int() const { return code_; }   // NOLINT
  constexpr bool ok() const { return code_ == 0; }

 private:
  int code_;
};

inline constexpr DosError kDosOk{0};
inline constexpr DosError kDosFileNotFound{2};
inline constexpr DosError kDosPathNotFound{3};
inline constexpr DosError kDosTooManyOpenFiles{4};
inline constexpr DosError kDosAccessDenied{5};
inline constexpr DosError kDosInvalidHandle{6};
inline constexpr DosError kDosNoMemory{8};
inline constexpr DosError kDosGeneralFailure{31};
inline constexpr DosError kDosLockViolation{33};
inline constexpr DosError kDosFileExists{80};
inline constexpr DosError kDosReadFault{100};
inline constexpr DosError kDosWriteFault{101};

}  // namespace vorlix
