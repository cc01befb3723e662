// The waste-bin picture of the edit page's clear buttons.
#pragma once

#include <QIcon>

QIcon WorkOrderTrashIcon();
