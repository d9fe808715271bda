/*
::hidden::not read
*/
::smile::;-)
::tab::a`tb`nc ; comment
:R:raw::{Enter}{Tab 3}
::keys::x{Enter}y{Space 2}{!}{{}{}}{Left}
:X:cmd::Run notepad
