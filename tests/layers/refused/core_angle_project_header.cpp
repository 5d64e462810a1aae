// Spelled with <...>, a project header would slip past the quoted check.
#include <gui/shell/guard.h>
