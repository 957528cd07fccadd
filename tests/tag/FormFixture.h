// The form helpers live in tests/support.
#pragma once

#include "support/FormFixture.h"
