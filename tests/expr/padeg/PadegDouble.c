/* A stand-in for libPadeg with the library's 14 entry points and their
 * exact types. Each call records its name, its arguments (texts as their
 * UTF-16 code units in hex) and the capacity it was given in a per-thread
 * log that the tests read through PadegDoubleLastCall, and counts itself in
 * PadegDoubleCalls. Text calls answer their first text unchanged (so the way
 * back is checked too), the number calls their log line. Marker texts make
 * a call fail: "FAIL" returns a non-zero status, "BIGLEN" fills the buffer
 * and reports a length beyond it, "NEGLEN" reports a negative length.
 * Built with PADEG_DOUBLE_WITHOUT_DECLNUMERAL it lacks DeclNumeral. */
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <uchar.h>

#define EXPORT __attribute__((visibility("default")))

static _Thread_local char Log[4096];
static atomic_int Calls;

EXPORT const char* PadegDoubleLastCall(void) {
  return Log;
}
EXPORT int PadegDoubleCalls(void) {
  return atomic_load(&Calls);
}

static void Append(const char* Fmt, ...) {
  size_t N = strlen(Log);
  va_list Args;
  va_start(Args, Fmt);
  vsnprintf(Log + N, sizeof(Log) - N, Fmt, Args);
  va_end(Args);
}

static void Begin(const char* Name) {
  atomic_fetch_add(&Calls, 1);
  Log[0] = 0;
  Append("%s", Name);
}

static void Text(const char* Name, const char16_t* S) {
  if (!S) {
    Append(" %s=null", Name);
    return;
  }
  Append(" %s=[", Name);
  for (const char16_t* P = S; *P; ++P)
    Append(P == S ? "%04X" : " %04X", (unsigned)*P);
  Append("]");
}

static int Is(const char16_t* S, const char* Marker) {
  if (!S) return 0;
  for (; *Marker; ++S, ++Marker)
    if (*S != (char16_t)*Marker) return 0;
  return *S == 0;
}

/* Answers the call: the markers of Key, else Answer (UTF-16) or, when it is
 * null, the log line; never more than the capacity. */
static int32_t Reply(const char16_t* Key, const char16_t* Answer, char16_t* Buf, int32_t* Len) {
  const int32_t Cap = *Len;
  Append(" cap=%d", (int)Cap);
  if (Is(Key, "FAIL") || Is(Key, "fail")) return 3;
  if (Is(Key, "NEGLEN") || Is(Key, "neglen")) {
    *Len = -7;
    return 0;
  }
  if (Is(Key, "BIGLEN") || Is(Key, "biglen")) {
    for (int32_t I = 0; I < Cap; ++I)
      Buf[I] = u'x';
    *Len = Cap + 100;
    return 0;
  }
  int32_t N = 0;
  if (Answer) {
    for (; Answer[N] && N < Cap; ++N)
      Buf[N] = Answer[N];
  } else {
    for (; Log[N] && N < Cap; ++N)
      Buf[N] = (char16_t)(unsigned char)Log[N];
  }
  *Len = N;
  return 0;
}

EXPORT int32_t GetFIOPadegFS(const char16_t* Fio, uint8_t Male, int32_t Case, char16_t* Buf,
                             int32_t* Len) {
  Begin("GetFIOPadegFS");
  Text("fio", Fio);
  Append(" male=%u case=%d", (unsigned)Male, (int)Case);
  return Reply(Fio, Fio, Buf, Len);
}

EXPORT int32_t GetFIOPadegFSAS(const char16_t* Fio, int32_t Case, char16_t* Buf, int32_t* Len) {
  Begin("GetFIOPadegFSAS");
  Text("fio", Fio);
  Append(" case=%d", (int)Case);
  return Reply(Fio, Fio, Buf, Len);
}

EXPORT int32_t GetIFPadegFS(const char16_t* Name, uint8_t Male, int32_t Case, char16_t* Buf,
                            int32_t* Len) {
  Begin("GetIFPadegFS");
  Text("name", Name);
  Append(" male=%u case=%d", (unsigned)Male, (int)Case);
  return Reply(Name, Name, Buf, Len);
}

EXPORT int32_t GetNominativePadeg(const char16_t* Fio, char16_t* Buf, int32_t* Len) {
  Begin("GetNominativePadeg");
  Text("fio", Fio);
  return Reply(Fio, Fio, Buf, Len);
}

EXPORT int32_t GetAppointmentPadeg(const char16_t* Post, int32_t Case, char16_t* Buf,
                                   int32_t* Len) {
  Begin("GetAppointmentPadeg");
  Text("post", Post);
  Append(" case=%d", (int)Case);
  return Reply(Post, Post, Buf, Len);
}

EXPORT int32_t GetFullAppointmentPadeg(const char16_t* Post, const char16_t* Office, int32_t Case,
                                       char16_t* Buf, int32_t* Len) {
  Begin("GetFullAppointmentPadeg");
  Text("post", Post);
  Text("office", Office);
  Append(" case=%d", (int)Case);
  return Reply(Post, Post, Buf, Len);
}

EXPORT int32_t GetOfficePadeg(const char16_t* Office, int32_t Case, char16_t* Buf, int32_t* Len) {
  Begin("GetOfficePadeg");
  Text("office", Office);
  Append(" case=%d", (int)Case);
  return Reply(Office, Office, Buf, Len);
}

/* 1 male, 0 female, -1 undetermined; "ODD" gives a value outside them. */
EXPORT int32_t Get_Sex(const char16_t* Fio) {
  Begin("Get_Sex");
  Text("fio", Fio);
  if (Is(Fio, "MALE")) return 1;
  if (Is(Fio, "FEMALE")) return 0;
  if (Is(Fio, "ODD")) return 5;
  return -1;
}

EXPORT uint8_t GetPadegID(const char16_t* Fio) {
  Begin("GetPadegID");
  Text("fio", Fio);
  return 7;
}

EXPORT int32_t SetDictionary(const char16_t* Path) {
  Begin("SetDictionary");
  Text("path", Path);
  return 0;
}

EXPORT int32_t DoubleToVerbal(char16_t* Buf, int32_t* Len, long double Value) {
  Begin("DoubleToVerbal");
  Append(" value=%La", Value);
  return Reply(NULL, NULL, Buf, Len);
}

EXPORT int32_t NumberToString(int32_t Gender, int32_t Digits, uint8_t Flag1, uint8_t Flag2,
                              char16_t* Buf, int32_t* Len, long double Value) {
  Begin("NumberToString");
  Append(" gender=%d digits=%d flag1=%u flag2=%u value=%La", (int)Gender, (int)Digits,
         (unsigned)Flag1, (unsigned)Flag2, Value);
  return Reply(NULL, NULL, Buf, Len);
}

EXPORT int32_t DeclCurrency(int64_t Amount, const char16_t* Currency, int32_t Case, uint32_t Form,
                            char16_t* Buf, int32_t* Len) {
  Begin("DeclCurrency");
  Append(" amount=%lld", (long long)Amount);
  Text("currency", Currency);
  Append(" case=%d form=%u", (int)Case, (unsigned)Form);
  return Reply(Currency, NULL, Buf, Len);
}

#ifndef PADEG_DOUBLE_WITHOUT_DECLNUMERAL
EXPORT int32_t DeclNumeral(const char16_t* Noun, int32_t Case, int32_t Gender, uint8_t Flag1,
                           uint8_t Flag2, char16_t* Buf, int32_t* Len) {
  Begin("DeclNumeral");
  Text("noun", Noun);
  Append(" case=%d gender=%d flag1=%u flag2=%u", (int)Case, (int)Gender, (unsigned)Flag1,
         (unsigned)Flag2);
  return Reply(Noun, NULL, Buf, Len);
}
#endif
