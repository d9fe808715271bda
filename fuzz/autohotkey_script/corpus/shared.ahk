; Hotstrings to share
#NoEnv
::btw::by the way
:*:qym@::someone@example.com
:?:teh::the
::sig::
(
Best regards,
Jürgen
)
:*?:xx::both
:C:NYC::New York
