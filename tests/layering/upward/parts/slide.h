#pragma once
#include "elements/run.h"
