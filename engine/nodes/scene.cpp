/*
 * Builds autoreleased root nodes whose content size is the director's window size at init.
 */
#include "engine/nodes/scene.h"

#include "engine/app/director.h"

namespace ve {

Scene* Scene::create() {
    Scene* s = new Scene();
    s->init();
    s->autorelease();
    return s;
}

bool Scene::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

}  // namespace ve
