#pragma once
// The result images of the inspection cycle: the pictures of a result and
// their hand-off to the image writer.

class CycleImages
{
public:
    virtual ~CycleImages() = default;

    virtual void saveFailImage(int c, int s, int ok) = 0;
    virtual void updateFailImage(int c, int s, int ok) = 0;
    virtual void requestSave(int c, int d, int which) = 0; // 0 NG, 1 OK image to the writer
    // The NG image of camera c, slot s (just rendered) waits for the
    // operator: the writer keeps it on disk now, marked as not lifted, until
    // the lift's picture takes its place; one still waiting at the next
    // start is kept and reported as it is.
    virtual void keepWaiting(int c, int s) = 0;
    // The writer keeps OK, NG result pictures at all (its folder limits,
    // taken at start-up).
    virtual bool keepsOkPictures() const = 0;
    virtual bool keepsNgPictures() const = 0;
    // Both images of one camera and detection to the writer in one request.
    virtual void requestSavePair(int c, int d)
    {
        requestSave(c, d, 0);
        requestSave(c, d, 1);
    }
};
