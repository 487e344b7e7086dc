// The user's saved options: reading the options file and applying its options
// string to the initialization record. Declared for the start-up and for
// in-process tests and fuzzers; nothing here is exported from the executable.
#pragma once

#include "vm_init_args.h"

namespace zumbrelkin {

// The property list handed to the virtual machine as `properties`.
extern char** m_pProps;
extern jint m_iNumProps;
extern jint m_iMaxProps;

// Reads "$HOME/.java/properties", when it is a regular file, and returns a
// writable copy of the value of its last options line (without its LF or
// CR LF), or null when there is none. Never freed.
char* find_options();

// Applies an options string (cut in place, may be null) to the record.
// Returns 0 when all tokens were used, -1 when a token ended the parse.
int parseOptions(char* options, VmInitArgs* args);

void addProperty(char* entry);
void deleteProperty(const char* name);

// Reads a size such as 64m or 512k; -1 when the token gives no size.
jint atoml(const char* token);

}  // namespace zumbrelkin
