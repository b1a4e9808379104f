export { default as AvatarInitials } from './AvatarInitials.vue';
export { avatarInitialsVariants, type AvatarInitialsSize } from './variants';
