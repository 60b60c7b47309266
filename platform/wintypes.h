// Windows-shaped base types, result codes and Win32 stand-ins the system calls by their Windows names. On
// Windows they are the system's own; on Linux they are declared here.
#pragma once

#include <cstdint>

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <wtypes.h>

/// Builds a result code from its unsigned 32-bit hexadecimal form.
constexpr HRESULT MakeResult(uint32_t code) { return static_cast<HRESULT>(code); }

#else

typedef char16_t WCHAR;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef int32_t HRESULT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint16_t USHORT;
typedef int BOOL;
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;
typedef short VARIANT_BOOL;
typedef OLECHAR* BSTR;
typedef uint32_t UINT;
typedef DWORD LCID;
typedef LONG DISPID;
typedef LONG SCODE;
typedef double DATE;

/// A literal of OLECHAR units, as the system's macro makes one.
#define OLESTR(text) u##text

#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

/// Builds a result code from its unsigned 32-bit hexadecimal form.
constexpr HRESULT MakeResult(uint32_t code) { return static_cast<HRESULT>(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
constexpr HRESULT E_POINTER = MakeResult(0x80004003);
constexpr HRESULT E_FAIL = MakeResult(0x80004005);
constexpr HRESULT E_UNEXPECTED = MakeResult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = MakeResult(0x80070005);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeResult(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeResult(0x80020005);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeResult(0x8002000E);

#endif  // _WIN32

static_assert(sizeof(WCHAR) == 2 && sizeof(LONG) == 4 && sizeof(VARIANT_BOOL) == 2 && sizeof(HRESULT) == 4,
              "the platform's base types have their Windows sizes");

#ifndef _WIN32

// Text conversion between code pages; only UTF-8 is supported.
constexpr UINT CP_UTF8 = 65001;

/// UTF-8 to UTF-16. cbMultiByte -1 converts up to and including the NUL. With cchWideChar 0 returns the
/// units needed; otherwise the units written, or 0 when the output is too small or an argument is invalid.
/// Malformed input becomes U+FFFD (dwFlags 0).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, const char* lpMultiByteStr, int cbMultiByte,
                        WCHAR* lpWideCharStr, int cchWideChar);

/// UTF-16 to UTF-8, the same conventions; an unpaired surrogate becomes U+FFFD. The default-character
/// arguments must be null for UTF-8.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, const WCHAR* lpWideCharStr, int cchWideChar,
                        char* lpMultiByteStr, int cbMultiByte, const char* lpDefaultChar,
                        BOOL* lpUsedDefaultChar);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

/// The local date and time of the machine's clock.
void GetLocalTime(SYSTEMTIME* lpSystemTime);

/// The full path of lpFileName: a relative path joined to the working folder, nothing else resolved. With
/// room for it and its NUL in lpBuffer, returns its length (without the NUL) and points *lpFilePart, when
/// asked, at its last name (null when it ends in a separator); otherwise the units it needs, NUL included.
/// 0 for an empty path, or when the working folder cannot be named.
DWORD GetFullPathNameW(const WCHAR* lpFileName, DWORD nBufferLength, WCHAR* lpBuffer, WCHAR** lpFilePart);

// What a path names, as GetFileAttributesW tells it.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

/// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_NORMAL for a regular file, FILE_ATTRIBUTE_DEVICE for
/// anything else (a device node, a fifo, a socket); a link is followed. INVALID_FILE_ATTRIBUTES when the path
/// names nothing that can be looked at.
DWORD GetFileAttributesW(const WCHAR* lpFileName);

// The standard handles and what they lead to.
typedef void* HANDLE;
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

/// The process's standard input, output or error; null for another value.
HANDLE GetStdHandle(DWORD nStdHandle);

/// Non-zero, with the console's mode in *lpMode, when hConsoleHandle leads to a console (a terminal here);
/// 0 for anything else, the null device and other character devices included.
BOOL GetConsoleMode(HANDLE hConsoleHandle, DWORD* lpMode);

/// FILE_TYPE_CHAR for a terminal (a console on Windows), FILE_TYPE_PIPE for a pipe or socket,
/// FILE_TYPE_DISK for a file or block device, FILE_TYPE_UNKNOWN otherwise (a closed handle, or a character
/// device that is no terminal, such as /dev/null).
DWORD GetFileType(HANDLE hFile);

typedef int16_t SHORT;
struct COORD {
  SHORT X;
  SHORT Y;
};
struct SMALL_RECT {
  SHORT Left;
  SHORT Top;
  SHORT Right;
  SHORT Bottom;
};
struct CONSOLE_SCREEN_BUFFER_INFO {
  COORD dwSize;
  COORD dwCursorPosition;
  WORD wAttributes;
  SMALL_RECT srWindow;
  COORD dwMaximumWindowSize;
};

/// The size of the terminal a standard handle leads to, in character cells: its columns and rows in dwSize
/// and srWindow (the cursor's position is not known and given as 0,0). FALSE for a handle that is no
/// terminal, or a terminal that does not know its size.
BOOL GetConsoleScreenBufferInfo(HANDLE hConsoleOutput, CONSOLE_SCREEN_BUFFER_INFO* lpConsoleScreenBufferInfo);

#endif  // !_WIN32
