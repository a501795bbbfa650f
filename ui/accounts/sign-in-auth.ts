// The sign-in form's Auth calls through the backend client.
import { backend } from '$lib/backend/client';
import type { SignInAuth } from './sign-in-form.svelte';

export const backendSignInAuth: SignInAuth = {
  requestCode: (email) => backend.auth.signInWithOtp({ email, options: { shouldCreateUser: true } }),
  verifyCode: (email, token) => backend.auth.verifyOtp({ email, token, type: 'email' }),
  signUp: (email, password, username) => backend.auth.signUp({ email, password, options: { data: { username } } }),
  signIn: (email, password) => backend.auth.signInWithPassword({ email, password }),
};
