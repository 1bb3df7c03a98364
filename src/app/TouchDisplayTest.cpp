#include "app/TouchDisplayTest.h"

TouchDisplayTest::TouchDisplayTest(QObject *parent)
    : QObject(parent)
{
}
