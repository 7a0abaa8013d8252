/* A stand-in for the remote-control server library in tests: its creation entry hands back
   the context it was given, so a test sees the call arrive with its values. */
typedef void (*TCallback)(void* context, int code, void* data);

__attribute__((visibility("default"))) void* QmR_createServerManager(TCallback callback, void* context) {
  return callback ? context : 0;
}
