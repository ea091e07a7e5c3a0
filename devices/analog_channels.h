#pragma once
// The analog parameter channels in one include: the family base, analog input and output, the
// members with selector tables, the setter-style sensor channels and the signalling system.
#include "devices/alarm_system_channel.h"
#include "devices/ao_channel.h"
#include "devices/custom_brevis_channel.h"
#include "devices/sensor_channels.h"
#include "devices/simple_channel.h"
#include "devices/special_channels.h"
