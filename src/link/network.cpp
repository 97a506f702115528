#include "link/network.h"

#include "app/types.h"

CNT_Net* gpNet = nullptr;

CNT_Net::CNT_Net(QObject* parent) : QObject(parent) {}
