#pragma once
#include "util/ByteView.h"
