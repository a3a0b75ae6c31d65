/* Compiles the host's public header as C: modules written in C include it too. */
#include <ulex/ulex.h>

int ulex_header_check_api_no(void) { return ULEX_API_NO; }
