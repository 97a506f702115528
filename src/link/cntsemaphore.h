#pragma once
// One System V semaphore set of one semaphore, shared with the relay around
// each frame segment: 1 free, 0 taken. Every operation on a wrapper without
// a set (semid -1) does nothing.

class CNT_Semaphore
{
public:
    explicit CNT_Semaphore(int key);

    // Creates the set for `key`, or opens an existing one of this user, for
    // this user alone; sets semaphore 0 to 1. Returns the id or -1.
    int create_sem(int count);
    // Takes the semaphore, waiting at most `timeoutMs`; false when it was not
    // taken (held by the relay past the wait, or an error). The kernel gives it
    // back should this process die while holding it.
    bool P_sem(int timeoutMs);
    // The same with the wait in microseconds (0: only when it is free now).
    bool P_semUs(long timeoutUs);
    // Gives it back.
    bool V_sem();
    // Frees a semaphore that a vanished reader left taken; a free one stays 1.
    void retInitPV();
    // Removes the set.
    void remove();

    int key = -1;
    int semid = -1;
};
