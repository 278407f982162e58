/*
 * Passes each call straight to the pthread mutex, which lives as long as its object.
 */
#include "Log/LockHelper.h"

LockHelper::LockHelper() { pthread_mutex_init(&m_mutex, nullptr); }

LockHelper::~LockHelper() { pthread_mutex_destroy(&m_mutex); }

void LockHelper::lock() { pthread_mutex_lock(&m_mutex); }

void LockHelper::unLock() { pthread_mutex_unlock(&m_mutex); }
