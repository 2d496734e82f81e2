// Runs work on a thread with a small stack, so that code which recurses
// once per element of its input fails at a depth a test reaches quickly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <pthread.h>

namespace kx {

inline void OnSmallStack(std::function<void()> Fn) {
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstacksize(&Attr, 1 << 20);
  pthread_t T;
  auto Run = [](void* P) -> void* {
    (*static_cast<std::function<void()>*>(P))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&T, &Attr, Run, &Fn), 0);
  pthread_join(T, nullptr);
  pthread_attr_destroy(&Attr);
}

} // namespace kx
