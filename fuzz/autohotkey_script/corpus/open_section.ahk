::open::
(
never closed
