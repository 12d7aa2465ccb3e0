// unicode.h -- moved to kendor/unicode.h; kept while work in progress still includes this name.
#pragma once
#include "kendor/unicode.h"
