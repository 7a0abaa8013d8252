// What a test plugin records of the host's calls, read by the tests through the plugin
// library's export "KwTestRecords".
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { ktrDispatch = 1, ktrEvent = 2, ktrRender = 3, ktrCreate = 4, ktrDestroy = 5, ktrTick = 6, ktrIdle = 7 };

typedef struct KwTestRecord {
  int32_t What;         /* ktr* */
  int32_t ID;           /* message or event */
  intptr_t Index;
  intptr_t Value;
  int32_t Extra[3];     /* message 14: the three words; 8: kind and class-ID count */
  char Text[2][64];     /* message 8: name and file name */
} KwTestRecord;

/* The MIDI output test plugin answers this message with the MIDI channel message 16 gave it
 * (-1 before any). */
enum { KW_TEST_MIDI_CHANNEL_QUERY = 9001 };

typedef const KwTestRecord* (*KwTestRecordsFn)(int32_t* count);
typedef void (*KwTestClearFn)(void);

#ifdef __cplusplus
}
#endif
