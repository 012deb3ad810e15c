#include "station.h"
