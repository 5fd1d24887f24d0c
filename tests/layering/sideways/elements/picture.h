#pragma once
#include "package/opc_container.h"
