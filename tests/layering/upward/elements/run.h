#pragma once
#include "parts/slide.h"
